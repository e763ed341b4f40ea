Sub Form_Load(f)
ExecuteGlobal "x=1"
End Sub
