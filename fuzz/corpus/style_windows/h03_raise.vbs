Sub Form_Load(Form)
 Err.Raise 1, "x", String(60000000, "E")
End Sub
