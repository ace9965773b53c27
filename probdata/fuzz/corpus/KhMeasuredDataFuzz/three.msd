Kyn Measured File
v1.00
3 # constants
1.5 -2
# last
3e2
