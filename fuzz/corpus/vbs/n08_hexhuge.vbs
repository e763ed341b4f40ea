Sub Form_Load(f)
x = Hex(1e300)
End Sub
