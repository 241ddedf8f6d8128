[playlist]
NumberOfEntries=2
File1=http://127.0.0.1/a
Title1=A
File2=
Version=2
