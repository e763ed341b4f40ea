Sub Form_Load(f)
x = CLng(3e10)
End Sub
