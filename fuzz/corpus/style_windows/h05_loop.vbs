Sub Control_Load(Control, Form)
 Do
 Loop
End Sub
