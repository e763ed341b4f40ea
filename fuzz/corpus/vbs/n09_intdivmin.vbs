Sub Form_Load(f)
x = CLng(-2147483647 - 1) \ -1
End Sub
