' The demo style: a dark blue gradient behind every window, light text, blue buttons, a round
' picture button on the main window and a short chime when the main window opens.
Dim Pic

Sub Form_Load(Form)
    Dim W, H
    W = Form.ScaleWidth / Screen.TwipsPerPixelX
    H = Form.ScaleHeight / Screen.TwipsPerPixelY
    System.DrawGradientBackground Form.hDC, W, H, RGB(40, 60, 110), RGB(10, 15, 30)
    Select Case LCase(Form.Name)
    Case "frmsplash"
        System.CreateTransFormA Form.hWnd, 230
    Case "frmain"
        System.PlaySoundFile "chime.wav"
    End Select
End Sub

Sub Control_Load(Control, Form)
    Select Case TypeName(Control)
    Case "Label", "Frame", "CheckBox", "OptionButton"
        Control.ForeColor = RGB(230, 230, 240)
    Case "CommandButton"
        Control.BackColor = RGB(70, 90, 150)
        Control.ForeColor = vbWhite
        Control.Font.Bold = True
    Case "Timer", "Menu"
        Exit Sub
    End Select
    If Control.Name = "Command2" Then
        If IsEmpty(Pic) Then Set Pic = System.LoadPFFPicture("button.bmp")
        Set Control.Picture = Pic
        System.TransControl Control, -1
    End If
End Sub
