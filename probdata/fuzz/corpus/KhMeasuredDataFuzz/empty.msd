Kyn Measured File
v1.00
0
