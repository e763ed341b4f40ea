Function A(n)
A = B(n+1)
End Function
Function B(n)
B = A(n+1)
End Function
Sub Form_Load(f)
x = A(1)
End Sub
