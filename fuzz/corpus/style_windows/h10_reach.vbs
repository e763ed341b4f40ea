Sub Form_Load(Form)
 Form.deleteLater
End Sub
Sub Control_Load(Control, Form)
 On Error Resume Next
 Set p = Control.parent
 Control.setParent Nothing
 Control.Caption = TypeName(Control) & Form.Controls.Count
 Control.Font.Name = String(300, "F")
 System.TransControl Control, -1
 System.DrawIt
End Sub
