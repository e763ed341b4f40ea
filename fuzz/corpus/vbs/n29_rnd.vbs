Sub Form_Load(f)
x = Rnd(-1e300)
Randomize 1e300
End Sub
