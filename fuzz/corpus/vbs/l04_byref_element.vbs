Dim g(3)
Sub Grow(x)
  ReDim g(0)
  x = x + 1
End Sub
Sub Shrink(x)
  Erase g
  x = "gone"
End Sub
Sub Form_Load(f)
On Error Resume Next
g(2) = 5
Grow g(2)
ReDim g(3, 3)
ReDim Preserve g(3, 5)
ReDim Preserve g(4, 5)
Shrink g(1, 1)
Const K = 1
K = 2
Dim a, b
f.Caption = g(3, 5) & Err.Number
End Sub
