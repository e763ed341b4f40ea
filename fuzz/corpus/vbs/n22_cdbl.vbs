Sub Form_Load(f)
x = CLng("1e400")
End Sub
