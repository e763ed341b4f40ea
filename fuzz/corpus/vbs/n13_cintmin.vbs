Sub Form_Load(f)
x = CInt(-32768) \ CInt(-1)
y = -CInt(-32768)
End Sub
