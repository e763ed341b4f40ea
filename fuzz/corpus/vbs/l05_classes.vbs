Class Pt
  Public X, Y, Items(2)
  Private mName
  Public Default Property Get Name
    Name = mName
  End Property
  Public Property Let Name(v)
    mName = v
  End Property
  Public Property Set Link(o)
    Set Items(0) = o
  End Property
  Private Sub Class_Initialize
    X = 1
  End Sub
  Private Sub Class_Terminate
    Y = 1 / 0
  End Sub
  Public Function Twice()
    Twice = X * 2
    Set Items(1) = Me
    Exit Function
  End Function
End Class
Sub Form_Load(f)
On Error Resume Next
Set p = New Pt
p = "named"
Set p.Link = New Pt
f.Caption = p & p.Twice() & TypeName(p) & p.Items(0).X
With p
  .X = 5
  f.Caption = .Name & .X
End With
Set q = New Missing
q = New Pt
Set f.Picture = p
For Each c In p
Next
Set p = Nothing
End Sub
