Sub Form_Load(f)
Dim a(3)
x = UBound(a, 2147483647)
End Sub
