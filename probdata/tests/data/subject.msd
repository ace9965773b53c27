Kyn Measured File
v1.00
# subject 7
3
  1.82 0.95
  # arm
  0.71
