Sub Form_Load(f)
f.objectNameChanged "x"
End Sub
