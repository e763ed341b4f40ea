Sub Form_Load(f)
x = CLng(Sqr(-0) / 0)
End Sub
