Sub Form_Load(f)
For i = 1 To 10 Step 0
Next
End Sub
