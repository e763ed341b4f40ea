Sub Form_Load(f)
x = Round(1.5, 2147483647)
End Sub
