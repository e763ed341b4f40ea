Sub Form_Load(f)
x = Eval("1+1")
End Sub
