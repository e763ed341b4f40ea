Sub Form_Load(f)
f.setParent Nothing
End Sub
