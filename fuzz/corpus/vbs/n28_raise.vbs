Sub Form_Load(f)
Err.Raise -2147467260
End Sub
