'js
function Form_Load(f) {
  var a = new ArrayBuffer(3100000000);
}
