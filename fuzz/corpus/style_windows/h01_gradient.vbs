Sub Control_Load(Control, Form)
 On Error Resume Next
 Control.Width = 2000000000
 System.DrawGradientBackground Control.hDC, 20, 20, 0, 255
End Sub
