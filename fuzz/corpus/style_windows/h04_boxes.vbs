Sub Form_Load(Form)
 Do
  MsgBox "again"
 Loop
End Sub
