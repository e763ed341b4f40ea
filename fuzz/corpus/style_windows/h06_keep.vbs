Dim Keep(100), N
Sub Control_Load(Control, Form)
 Keep(N) = Space(20000000)
 N = N + 1
End Sub
