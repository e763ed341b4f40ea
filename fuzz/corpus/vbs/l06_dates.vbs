Sub Form_Load(f)
On Error Resume Next
d = #1/15/2024 13:45:00#
f.Caption = d & " " & TypeName(Now) & Date & Time & Year(d) & Month(d) & Day(d)
f.Caption = Hour(d) & Minute(d) & Second(d) & Weekday(d, vbMonday) & WeekdayName(7, True, 0)
f.Caption = DateSerial(2147483647, -2147483647, 2147483647) & TimeSerial(1E+300, 0, 0)
f.Caption = DateAdd("yyyy", 2000000000, d) & DateAdd("s", -1E+20, d) & DateAdd("ww", 1, "x")
f.Caption = DateDiff("s", #1/1/100#, #12/31/9999 23:59:59#) & DateDiff("ww", d, Now, 0)
f.Caption = DatePart("ww", #12/31/2024#, vbMonday, vbFirstFourDays) & DatePart("q", Null)
f.Caption = DateValue("February 30, 2024") & TimeValue("25:00") & CDate("13/13/2024")
f.Caption = FormatDateTime(d, 4) & MonthName(0) & IsDate("12:99") & CDate(1E+10)
f.Caption = d + 3000000 & d - #12/31/9999# & CDbl(d) & (d < Now) & Form1
End Sub
