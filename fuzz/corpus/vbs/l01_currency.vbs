Sub Form_Load(f)
On Error Resume Next
c = CCur("12.34567") * 3 + CCur(1) - 0.5
f.Caption = CStr(c) & TypeName(c) & VarType(c) & CCur(922337203685477)
x = CCur(1E+300)
y = 1E+308 * 10 : z = 2 ^ 5000 : w = Exp(999)
f.Caption = FormatNumber(c, 3, 0, -1, 0) & FormatPercent(-c) & FormatCurrency(-c, , , -1)
f.Caption = FormatNumber(1E+300, 255) & FormatCurrency("1,000.5") & IsNumeric("1,2,3")
End Sub
