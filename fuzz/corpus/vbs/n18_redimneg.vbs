Sub Form_Load(f)
ReDim a(-5)
End Sub
