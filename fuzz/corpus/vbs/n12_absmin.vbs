Sub Form_Load(f)
x = Abs(CLng(-2147483647 - 1))
End Sub
