Sub Form_Load(f)
For i = 2147483640 To 2147483647
Next
End Sub
