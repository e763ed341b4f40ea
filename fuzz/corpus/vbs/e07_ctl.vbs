Sub Form_Load(f)
f.Command1.deleteLater
End Sub
