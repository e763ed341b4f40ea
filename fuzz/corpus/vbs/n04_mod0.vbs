Sub Form_Load(f)
x = 1 Mod 0
End Sub
