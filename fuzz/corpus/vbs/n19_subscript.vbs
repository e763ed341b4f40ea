Sub Form_Load(f)
Dim a(3)
x = a(2147483647)
y=a(-1)
End Sub
