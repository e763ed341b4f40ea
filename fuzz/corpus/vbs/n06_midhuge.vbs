Sub Form_Load(f)
x = Mid("abc", 2147483647, 2147483647)
y = Left("abc", 2147483647)
z = Right("abc", 2147483647)
End Sub
