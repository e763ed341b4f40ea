Sub A
A
End Sub
Sub Form_Load(f)
A
End Sub
