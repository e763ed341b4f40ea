Sub Form_Load(f)
x = 1 \ 0
End Sub
