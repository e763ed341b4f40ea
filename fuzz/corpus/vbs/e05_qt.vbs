Sub Form_Load(f)
x = f.metaObject
End Sub
