Sub Form_Load(f)
For Each c In f.Controls
c.setObjectName "x"
Next
End Sub
