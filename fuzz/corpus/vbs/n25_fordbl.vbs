Sub Form_Load(f)
For i = 1 To 1e300 Step 1e-300
Next
End Sub
