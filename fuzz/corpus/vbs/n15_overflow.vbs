Sub Form_Load(f)
x = 2147483647 + 1
y = 10 ^ 400
z = CLng(y)
End Sub
