'js
function Form_Load(f) {
  f.deleteLater();
}
function Control_Load(c, f) {
  c.Caption = typeof c + f.Controls.Count;
  System.CreateTransFormA(f.hWnd, 1);
  f.Move(-30000, -30000);
}
