Sub Form_Load(f)
x = Mid("abc", -1)
End Sub
