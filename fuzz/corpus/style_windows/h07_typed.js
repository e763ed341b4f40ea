'js
var keep = [];
function Control_Load(c, f) {
  keep.push(new Float64Array(8000000).fill(1));
}
