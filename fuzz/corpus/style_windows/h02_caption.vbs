Sub Form_Load(Form)
 Form.Caption = String(60000000, "W")
End Sub
