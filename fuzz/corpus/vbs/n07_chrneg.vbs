Sub Form_Load(f)
x = Chr(-1)
End Sub
