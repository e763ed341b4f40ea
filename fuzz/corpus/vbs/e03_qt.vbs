Sub Form_Load(f)
f.destroyed
End Sub
