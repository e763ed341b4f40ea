Sub Form_Load(Form)
 System.CreateTransFormA Form.hWnd, 0
 Form.Move -30000, -30000, 15, 15
 Form.Left = 2000000000
End Sub
