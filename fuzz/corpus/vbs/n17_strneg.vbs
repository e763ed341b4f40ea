Sub Form_Load(f)
x = String(-1, "x")
End Sub
